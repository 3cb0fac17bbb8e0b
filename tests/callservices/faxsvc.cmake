# Fax on demand, fax back and remote fax retrieval: the caller's fax machine
# takes the pages on the voice call, or a queued fax job sends them later.
kov_callservices_test(faxsvc_e2e_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/faxsvc_e2e_test.cpp
                      LIBS omdesk_comm_testbench TIMEOUT 180)
# Each service a test of its own, side by side (the program's own entry: fax
# on demand, and whatever no other entry names).
kov_test_groups(faxsvc_e2e_test
  faxsvc_e2e_test_faxback "FaxServices.FaxBackLater*"
  faxsvc_e2e_test_retrieval "FaxServices.RemoteRetrieval*")
