@ECHO OFF
REM KESTRUN.BAT [DIRECTORY]: one run of kestrove in DIRECTORY (by default
REM the one this file is in), which holds Kestrove.Cfg, and what its exit
REM status means. It says so on the screen and ends with a status of its
REM own, which the Task Scheduler shows as the last run result:
REM   0 audited, no critical file missing    1 critical files missing
REM   2 the list was not current             3 no Kestrove.Cfg
REM   4 the run failed (its report line)     5 the run was interrupted
REM   6 kestrove did not run or was killed
REM A DOS batch file tested IF ERRORLEVEL n, "status n or above", from the
REM top down; a status of Windows' own (a crash) is negative or above 255,
REM which no IF ERRORLEVEL line below 256 catches, so it is tested first.
SETLOCAL
SET KESTROVE=%~dp0kestrove.exe
SET KESTROVE_DIR=%~1
IF "%KESTROVE_DIR%"=="" SET KESTROVE_DIR=%~dp0
CD /D "%KESTROVE_DIR%" || GOTO NOTRUN
SET REPORT=%TEMP%\kestrove-report-%RANDOM%.txt
REM The console lines are in Kestrove.Log too; standard output holds only
REM the report line of a failed run.
"%KESTROVE%" >"%REPORT%"
SET STATUS=%ERRORLEVEL%
SET REPORT_LINE=
IF EXIST "%REPORT%" FOR /F "usebackq delims=" %%L IN ("%REPORT%") DO SET REPORT_LINE=%%L
IF EXIST "%REPORT%" DEL "%REPORT%"
IF %STATUS% LSS 0 GOTO NOTRUN
IF %STATUS% GTR 255 GOTO NOTRUN
IF DEFINED REPORT_LINE GOTO FAILED
IF ERRORLEVEL 255 GOTO INTERRUPTED
IF ERRORLEVEL 232 GOTO NOTRUN
IF ERRORLEVEL 231 GOTO NOTCURRENT
IF ERRORLEVEL 1 GOTO MISSING
ECHO kestrove: the list was audited, no critical file is missing
EXIT /B 0

:MISSING
REM 3 is a missing configuration only when the log says so; otherwise it
REM is three critical names, as is any count up to 230.
SET LAST_LINE=
IF EXIST Kestrove.Log FOR /F "usebackq delims=" %%L IN ("Kestrove.Log") DO SET "LAST_LINE=%%L"
IF %STATUS%==3 IF "%LAST_LINE%"==" Kestrove.Cfg not found" GOTO NOCONFIG
IF NOT EXIST Kestrove.Cri GOTO NOTRUN
ECHO kestrove: %STATUS% critical files missing:
TYPE Kestrove.Cri
EXIT /B 1

:NOTCURRENT
ECHO kestrove: today's list was not current
EXIT /B 2

:NOCONFIG
ECHO kestrove: no Kestrove.Cfg in %CD%
EXIT /B 3

:FAILED
ECHO kestrove: the run failed: %REPORT_LINE%
EXIT /B 4

:INTERRUPTED
ECHO kestrove: the run was interrupted
EXIT /B 5

:NOTRUN
ECHO kestrove did not run or was killed (status %STATUS%)
EXIT /B 6
