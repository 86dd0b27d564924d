# The transfer page's road test runs the device manager over the USB simulator.
if(TARGET pages_device_UsbDataTransferRoadTest)
  target_link_libraries(pages_device_UsbDataTransferRoadTest PRIVATE testkit_devmgr)
endif()
