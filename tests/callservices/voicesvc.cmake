# The voice services: voice-forward jobs, the busy extension and the operator.
kov_callservices_test(voicesvc_e2e_test TIMEOUT 180 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/voicesvc_e2e_test.cpp)
