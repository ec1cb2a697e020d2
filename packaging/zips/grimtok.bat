@echo off
rem Runs Grimtok in the node's folder, the one that holds grimtok.cfg.
rem Set NODE to your node's folder (for example C:\FIDO\GRIMTOK); as it
rem stands it is the sample node beside this file.
setlocal
set NODE=%~dp0node
if not exist "%NODE%\grimtok.cfg" (
    echo grimtok.bat: no grimtok.cfg in %NODE%
    exit /b 1
)
pushd "%NODE%"
"%~dp0grimtokw.exe"
popd
