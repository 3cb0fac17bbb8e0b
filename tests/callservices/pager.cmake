# The pager after a message (by dial string and by touch-tones, a busy pager)
# and the dial-out batch handed to an SDK application. The two program runs
# are two tests of one program, each well inside a minute.
kov_callservices_test(callservices_pager_e2e TIMEOUT 120 SOURCES pager_e2e_test.cpp)
if(TEST callservices_pager_e2e)
  set_tests_properties(callservices_pager_e2e PROPERTIES ENVIRONMENT_MODIFICATION "GTEST_FILTER=set:PagerByDialString.*")
  add_test(NAME callservices_pager_tones_e2e COMMAND callservices_pager_e2e)
  set_tests_properties(callservices_pager_tones_e2e PROPERTIES LABELS e2e TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "KOV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KOV_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KOV_HEADLESS=1;GTEST_FILTER=PagerByTones.*")
endif()
