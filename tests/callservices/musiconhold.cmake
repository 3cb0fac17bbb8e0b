# Music on hold: a caller waiting for the operator hears a track of a CD image
# through the family-11 sound card.
kov_callservices_test(musiconhold_e2e_test TIMEOUT 180 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/musiconhold_e2e_test.cpp)
