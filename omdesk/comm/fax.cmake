# The fax sessions of the modem layer: Class 1 framing, page data sent and
# received, Class 1 and Class 2 send and receive. Included from
# CMakeLists.txt of this folder.
target_sources(omdesk_comm PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cm_hdlc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cm_pagerecv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cm_pagesend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cm_class1send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cm_class1recv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cm_class2send.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cm_class2recv.cpp)
if(TARGET kovce)
  target_link_libraries(omdesk_comm PUBLIC kovce)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/faxtests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/faxtests)
endif()
