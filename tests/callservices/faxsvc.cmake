# Fax on demand, fax back and remote fax retrieval: the caller's fax machine
# takes the pages on the voice call, or a queued fax job sends them later.
kov_callservices_test(faxsvc_e2e_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/faxsvc_e2e_test.cpp
                      LIBS omdesk_comm_testbench TIMEOUT 180)
