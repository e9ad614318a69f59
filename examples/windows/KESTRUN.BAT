@ECHO OFF
REM KESTRUN.BAT [DIRECTORY]: one run of kestrove in DIRECTORY (by default
REM the one this file is in), which holds Kestrove.Cfg, and what its exit
REM status means. It says so on the screen and ends with a status of its
REM own, which the Task Scheduler shows as the last run result:
REM   0 audited, no critical file missing    1 critical files missing
REM   2 the list was not current             3 no Kestrove.Cfg
REM   4 the run failed (its report line)     5 the run was interrupted
REM   6 kestrove did not run or was killed
SETLOCAL
SET KESTROVE=%~dp0kestrove.exe
SET KESTROVE_DIR=%~1
IF "%KESTROVE_DIR%"=="" SET KESTROVE_DIR=%~dp0
IF NOT EXIST "%KESTROVE_DIR%\" GOTO NODIRECTORY
CD /D "%KESTROVE_DIR%"
REM The report line goes to a folder of this run's own in %TEMP%: MD makes
REM a folder or fails, so two runs never share one, even when started in
REM the same second, for which %RANDOM% gives them the same numbers.
SET TRIES=0
:NEWFOLDER
SET /A TRIES+=1
IF %TRIES% GTR 100 GOTO NOFOLDER
SET REPORT_FOLDER=%TEMP%\kestrove-%RANDOM%
REM Some cmd.exe leave ERRORLEVEL as it was when MD succeeds; "(CALL )"
REM sets it to 0 first.
(CALL )
MD "%REPORT_FOLDER%" 2>NUL
IF ERRORLEVEL 1 GOTO NEWFOLDER
SET REPORT=%REPORT_FOLDER%\REPORT.TXT
REM The console lines are in Kestrove.Log too; standard output holds only
REM the report line of a failed run.
"%KESTROVE%" >"%REPORT%"
REM IF ERRORLEVEL n is "status n or above", so the ladder goes from the top
REM down, right after the run: some versions of cmd.exe clear the status
REM at the next SET. A status of Windows' own (a crash) is negative or above
REM 255, which no rung from 0 to 255 takes.
IF ERRORLEVEL 256 GOTO KILLED
IF ERRORLEVEL 255 GOTO INTERRUPTED
IF ERRORLEVEL 232 GOTO KILLED
IF ERRORLEVEL 231 GOTO NOTCURRENT
IF ERRORLEVEL 1 GOTO MISSING
IF ERRORLEVEL 0 GOTO AUDITED
GOTO KILLED

:KILLED
SET STATUS=%ERRORLEVEL%
SET OUTCOME=KILLED
GOTO TELL
:INTERRUPTED
SET STATUS=%ERRORLEVEL%
SET OUTCOME=INTERRUPTED
GOTO TELL
:NOTCURRENT
SET STATUS=%ERRORLEVEL%
SET OUTCOME=NOTCURRENT
GOTO TELL
:MISSING
SET STATUS=%ERRORLEVEL%
SET OUTCOME=MISSING
GOTO TELL
:AUDITED
SET STATUS=%ERRORLEVEL%
SET OUTCOME=AUDITED

:TELL
REM A failed run (its number shares the range of the counts) is told by
REM its report line.
SET REPORT_LINE=
FOR /F "usebackq delims=" %%L IN ("%REPORT%") DO SET "REPORT_LINE=%%L"
RD /S /Q "%REPORT_FOLDER%"
IF DEFINED REPORT_LINE GOTO FAILED
GOTO SAY_%OUTCOME%

:SAY_AUDITED
ECHO kestrove: the list was audited, no critical file is missing
EXIT /B 0

:SAY_MISSING
REM 3 is a missing configuration only when the log says so; otherwise it
REM is three critical names, as is any count up to 230.
SET LAST_LINE=
FOR /F "usebackq delims=" %%L IN ("Kestrove.Log") DO SET "LAST_LINE=%%L"
IF "%STATUS%"=="3" IF "%LAST_LINE%"==" Kestrove.Cfg not found" GOTO NOCONFIG
IF NOT EXIST Kestrove.Cri GOTO SAY_KILLED
ECHO kestrove: %STATUS% critical files missing:
TYPE Kestrove.Cri
EXIT /B 1

:SAY_NOTCURRENT
ECHO kestrove: today's list was not current
EXIT /B 2

:NOCONFIG
ECHO kestrove: no Kestrove.Cfg in %CD%
EXIT /B 3

:FAILED
ECHO kestrove: the run failed: %REPORT_LINE%
EXIT /B 4

:SAY_INTERRUPTED
ECHO kestrove: the run was interrupted
EXIT /B 5

:SAY_KILLED
ECHO kestrove did not run or was killed (status %STATUS%)
EXIT /B 6

:NODIRECTORY
ECHO kestrove: no directory %KESTROVE_DIR%
EXIT /B 6

:NOFOLDER
ECHO kestrove: no folder for the report line could be made in %TEMP%
EXIT /B 6
