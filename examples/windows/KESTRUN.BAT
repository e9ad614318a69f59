@ECHO OFF
REM KESTRUN.BAT [DIRECTORY]: one run of kestrove in DIRECTORY (by default
REM the one this file is in), which holds Kestrove.Cfg, and what its exit
REM status means. It says so on the screen, writes every outcome but the
REM first to the Application event log, and ends with a status of its own,
REM which the Task Scheduler shows as the last run result:
REM   0 audited, no critical file missing    1 critical files missing
REM   2 the list was not current             3 no Kestrove.Cfg
REM   4 the run failed (its report line)     5 the run was interrupted
REM   6 kestrove did not run or was killed   7 another run held DIRECTORY
REM The event log's entries have the source kestrove and this status as
REM their ID, a warning for 7 and an error for the rest. Where Windows has
REM no eventcreate (Wine has none), only the screen tells.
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
REM the report line of a failed run, or of one that found the directory
REM held by another.
"%KESTROVE%" >"%REPORT%"
REM IF ERRORLEVEL n is "status n or above", so the ladder goes from the top
REM down, right after the run: some versions of cmd.exe clear the status
REM at the next SET. A status of Windows' own (a crash) is negative or above
REM 255, which no rung from 0 to 255 takes.
IF ERRORLEVEL 256 GOTO KILLED
IF ERRORLEVEL 255 GOTO INTERRUPTED
IF ERRORLEVEL 251 GOTO KILLED
IF ERRORLEVEL 250 GOTO HELD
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
:HELD
SET STATUS=%ERRORLEVEL%
SET OUTCOME=HELD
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
REM its report line, and so is a run that found the directory held, whose
REM status alone a count of 250 critical names could have.
SET REPORT_LINE=
FOR /F "usebackq delims=" %%L IN ("%REPORT%") DO SET "REPORT_LINE=%%L"
RD /S /Q "%REPORT_FOLDER%"
IF "%REPORT_LINE%"=="Another kestrove run holds this directory; this run did nothing." GOTO SAY_HELD
IF "%REPORT_LINE:~0,14%"=="Runtime error " GOTO FAILED
IF DEFINED REPORT_LINE GOTO SAY_KILLED
GOTO SAY_%OUTCOME%

:SAY_AUDITED
ECHO kestrove: the list was audited, no critical file is missing
EXIT /B 0

:SAY_MISSING
REM 3 is a missing configuration only when the log says so; otherwise it
REM is three critical names, as is any count up to 230. Kestrove.Cri, which
REM every run deletes first, holds that many names (230 stand for 230 or
REM more), or the status is none of the program's.
SET LAST_LINE=
FOR /F "usebackq delims=" %%L IN ("Kestrove.Log") DO SET "LAST_LINE=%%L"
IF "%STATUS%"=="3" IF "%LAST_LINE%"==" Kestrove.Cfg not found" GOTO NOCONFIG
IF NOT EXIST Kestrove.Cri GOTO SAY_KILLED
SET COUNT=0
SET NAMES=
FOR /F "usebackq delims=" %%N IN ("Kestrove.Cri") DO CALL :ADD_NAME %%N
IF NOT "%COUNT%"=="%STATUS%" IF NOT "%STATUS%"=="230" GOTO SAY_KILLED
IF "%STATUS%"=="230" IF %COUNT% LSS 230 GOTO SAY_KILLED
SET FILES=critical files
IF "%COUNT%"=="1" SET FILES=critical file
ECHO kestrove: %COUNT% %FILES% missing:
TYPE Kestrove.Cri
SET RESULT=1
SET EVENT=%COUNT% %FILES% missing in %CD%:%NAMES%
GOTO END

:SAY_NOTCURRENT
ECHO kestrove: today's list was not current
SET RESULT=2
SET EVENT=today's expected list was not current in %CD%: nothing was audited
GOTO END

:NOCONFIG
ECHO kestrove: no Kestrove.Cfg in %CD%
SET RESULT=3
SET EVENT=no Kestrove.Cfg in %CD%
GOTO END

:FAILED
ECHO kestrove: the run failed: %REPORT_LINE%
SET RESULT=4
SET EVENT=the run failed in %CD%: %REPORT_LINE%
GOTO END

:SAY_INTERRUPTED
ECHO kestrove: the run was interrupted
SET RESULT=5
SET EVENT=the run was interrupted in %CD%
GOTO END

:SAY_KILLED
ECHO kestrove did not run or was killed (status %STATUS%)
SET RESULT=6
SET EVENT=kestrove did not run or was killed (status %STATUS%) in %CD%
GOTO END

:SAY_HELD
REM The line with another status is none of the program's.
IF NOT "%OUTCOME%"=="HELD" GOTO SAY_KILLED
ECHO kestrove: another kestrove run still held %CD%: this run did nothing
SET RESULT=7
SET EVENT=another kestrove run still held %CD%: this run did nothing
GOTO END

:NODIRECTORY
ECHO kestrove: no directory %KESTROVE_DIR%
SET RESULT=6
SET EVENT=no directory %KESTROVE_DIR%
GOTO END

:NOFOLDER
ECHO kestrove: no folder for the report line could be made in %TEMP%
SET RESULT=6
SET EVENT=no folder for the report line could be made in %TEMP%
GOTO END

REM Ends with RESULT, having written EVENT to the Application event log
REM unless RESULT is 0. eventcreate needs the right to add the source
REM kestrove the first time (an administrator's, or SYSTEM's, as the Task
REM Scheduler runs it); a failure of it, or its absence, changes nothing.
:END
IF "%RESULT%"=="0" EXIT /B 0
SET EVENT_TYPE=ERROR
IF "%RESULT%"=="7" SET EVENT_TYPE=WARNING
eventcreate /T %EVENT_TYPE% /ID %RESULT% /L APPLICATION /SO kestrove /D "kestrove: %EVENT%" >NUL 2>&1
EXIT /B %RESULT%

REM Counts a name of Kestrove.Cri and adds it to NAMES.
:ADD_NAME
SET /A COUNT+=1
SET "NAMES=%NAMES% %1"
GOTO :EOF
