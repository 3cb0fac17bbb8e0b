# The pager after a message (by dial string and by touch-tones, a busy pager)
# and the dial-out batch handed to an SDK application.
kov_callservices_test(callservices_pager_e2e TIMEOUT 120 SOURCES pager_e2e_test.cpp)
