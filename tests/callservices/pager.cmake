# The pager after a message (by dial string and by touch-tones, a busy pager;
# by dial string on the Cirrus, Zyxel, Sierra and IS-101 family 7, 10 and 11
# modems)
# and the dial-out batch handed to an SDK application. The two program runs
# are two tests of one program, each well inside a minute (the program's own
# entry runs the dial string and the batch).
kov_callservices_test(callservices_pager_e2e TIMEOUT 120 SOURCES pager_e2e_test.cpp)
kov_test_groups(callservices_pager_e2e callservices_pager_tones_e2e "PagerByTones.*"
  callservices_pager_e2e_family4 "Families/PagerOnFamily.*/family4m12"
  callservices_pager_e2e_family5 "Families/PagerOnFamily.*/family5"
  callservices_pager_e2e_family4m11 "Families/PagerOnFamily.*/family4m11"
  callservices_pager_e2e_family5m52 "Families/PagerOnFamily.*/family5m52"
  callservices_pager_e2e_family6 "Families/PagerOnFamily.*/family6*"
  callservices_pager_e2e_family7 "Families/PagerOnFamily.*/family7*"
  callservices_pager_e2e_family10 "Families/PagerOnFamily.*/family10*"
  callservices_pager_e2e_family11 "Families/PagerOnFamily.*/family11*")
