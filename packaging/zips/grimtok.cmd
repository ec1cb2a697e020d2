/* Runs Grimtok in the node's folder, the one that holds grimtok.cfg.
   Set Node to your node's folder (for example 'C:\FIDO\GRIMTOK'); left
   empty, it is the sample node beside this file. */
Node = ''

'@echo off'
parse source . . Script
Here = filespec('drive', Script) || filespec('path', Script)
if Node = '' then Node = Here || 'node'
if stream(Node || '\grimtok.cfg', 'c', 'query exists') = '' then do
    say 'grimtok.cmd: no grimtok.cfg in' Node
    exit 1
end
Program = Here || 'grimtoko.exe'
if pos(' ', Program) > 0 then Program = '"' || Program || '"'
Before = directory()
call directory Node
Program
Status = rc
call directory Before
exit Status
