# The search dialog's road test runs against the fake network loggers on loopback.
if(TARGET pages_network_NetSearchUdpTest)
  target_link_libraries(pages_network_NetSearchUdpTest PRIVATE testkit_devmgr testkit_comm)
endif()
