@echo off
rem Runs Grimtok in the node's folder, the one that holds grimtok.cfg.
rem Set NODE to your node's folder (for example C:\FIDO\GRIMTOK); as it
rem stands it is the sample node beside this file.
setlocal
set NODE=%~dp0node
rem No block in parentheses: a folder such as "Program Files (x86)" would
rem end it.
if exist "%NODE%\grimtok.cfg" goto run
echo grimtok.bat: no grimtok.cfg in "%NODE%"
exit /b 1
:run
pushd "%NODE%"
"%~dp0grimtokw.exe"
popd
