# kestrove_wine_fixture(<prefix>): the tests that create the Wine prefix
# <prefix> (or bring it up to date) and start its server before the first
# test of a run, and stop the server after the last; tests that run under
# Wine require the fixture "wine" and get KESTROVE_WINE_ENVIRONMENT.
#
# A server still running from an interrupted run is taken as it is. What
# Wine says goes to wine-start.log: the server and the processes that
# wineboot starts live on, and would hold CTest's pipe open.
function(kestrove_wine_fixture prefix)
  set(KESTROVE_WINE_ENVIRONMENT "WINEPREFIX=${prefix}" "WINEDEBUG=-all"
      PARENT_SCOPE)
  add_test(NAME wine_start COMMAND sh -c
    "{ mkdir -p \"$WINEPREFIX\" && { wineserver -p || true; } && wineboot -i; } \
     >wine-start.log 2>&1 </dev/null")
  add_test(NAME wine_stop COMMAND sh -c "wineserver -k || true")
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
  set_tests_properties(wine_start wine_stop PROPERTIES
    ENVIRONMENT "WINEPREFIX=${prefix};WINEDEBUG=-all")
endfunction()
