# The search dialog's road test runs against the fake network loggers on loopback.
ls_test_program(pages_network_NetSearchUdpTest program)
if(TARGET ${program})
  target_link_libraries(${program} PRIVATE testkit_devmgr testkit_comm)
endif()
# The network page once more, built with the address and undefined-behaviour
# checks: a page that is gone must hear no more events (a publish to it would
# read freed memory, which only the checks see for certain).
ls_add_sanitized_test(pages_network_CANFDNetAsanTest SANITIZE address,undefined
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CANFDNetTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../CANFDNet.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../CANFDNet.h
  LIBS ${LSPAGES_TEST_LIBS})
set_target_properties(pages_network_CANFDNetAsanTest PROPERTIES AUTOMOC ON)
# The instrumented copies come first and stand in for those of lspages.
target_link_options(pages_network_CANFDNetAsanTest PRIVATE -Wl,--allow-multiple-definition)
set_property(TEST pages_network_CANFDNetAsanTest APPEND PROPERTY ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/app/pages/device/tests/lsan-fontconfig.supp")
