# Tests that run the device manager over the USB simulator (and the password
# dialogs' road test, over the simulator's password store).
foreach(name pages_device_UsbDataTransferRoadTest pages_device_PasswordUsbTest)
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE testkit_devmgr testkit_comm)
  endif()
endforeach()
