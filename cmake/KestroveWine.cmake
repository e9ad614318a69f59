# kestrove_wine_fixture(<prefix>): the tests that create the Wine prefix
# <prefix> (or bring it up to date) and start its server before the first
# test of a run, and stop the server after the last; tests that run under
# Wine require the fixture "wine" and get KESTROVE_WINE_ENVIRONMENT.
#
# A test that runs Windows programs with UTF-8 as their ANSI code page
# requires the fixture "utf8" too and adds KESTROVE_UTF8_ENVIRONMENT
# (the locales are in KESTROVE_UTF8_LOCALES).
# Wine 8 reads no code page from the registry: it takes UTF-8 for a locale
# whose Windows counterpart has none of its own, such as hi_IN. That
# locale must be one the C library has, or Wine cannot name a file whose
# name is not ASCII: it is compiled into the build folder (LOCPATH).
#
# A server still running from an interrupted run is taken as it is. What
# Wine says goes to wine-start.log: the server and the processes that
# wineboot starts live on, and would hold CTest's pipe open. wineboot
# makes a prefix that is missing; its -i would start a second service
# manager beside the first in one that exists, and the Task Scheduler's
# service would then answer no one. A wineboot that fails at once, as one
# did on a busy machine before Wine said a word, is tried once more with a
# server of its own.
function(kestrove_wine_fixture prefix)
  set(KESTROVE_WINE_ENVIRONMENT "WINEPREFIX=${prefix}" "WINEDEBUG=-all"
      PARENT_SCOPE)
  set(locales "${CMAKE_CURRENT_BINARY_DIR}/locales")
  set(KESTROVE_UTF8_LOCALES "${locales}" PARENT_SCOPE)
  set(KESTROVE_UTF8_ENVIRONMENT "LOCPATH=${locales}" "LC_ALL=hi_IN.UTF-8"
      PARENT_SCOPE)
  add_test(NAME utf8_locale COMMAND sh -c
    "mkdir -p '${locales}' && localedef -i hi_IN -f UTF-8 '${locales}/hi_IN.UTF-8'")
  set_tests_properties(utf8_locale PROPERTIES FIXTURES_SETUP utf8)
  add_test(NAME wine_start COMMAND sh -c
    "{ mkdir -p \"$WINEPREFIX\" && { wineserver -p || true; } && \
       { wineboot || { wineserver -k; wineserver -w; wineboot; }; }; } \
     >wine-start.log 2>&1 </dev/null")
  add_test(NAME wine_stop COMMAND sh -c "wineserver -k || true")
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
  set_tests_properties(wine_start wine_stop PROPERTIES
    ENVIRONMENT "WINEPREFIX=${prefix};WINEDEBUG=-all")
endfunction()
