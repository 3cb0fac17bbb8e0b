# Wave-file tests of KOVUL.
kov_test(NAME kovul_wave_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_test.cpp
  LIBS kovul kovtestfix)
kov_test(NAME kovul_wave_sox_test LABEL interop SOURCES ${CMAKE_CURRENT_LIST_DIR}/wave_sox_test.cpp
  LIBS kovul kovtestfix)
