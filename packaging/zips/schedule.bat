@echo off
rem Registers a task with the Task Scheduler that runs grimtok.bat, the one
rem beside this file, every day at 04:30, as you.  Choose a time when the
rem echo processor does not run: Grimtok rewrites its configuration.
schtasks /create /tn Grimtok /sc daily /st 04:30 /tr "\"%~dp0grimtok.bat\""
