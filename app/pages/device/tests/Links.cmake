# Tests that run the device manager over the USB simulator (and the password
# dialogs' road test, over the simulator's password store).
foreach(name pages_device_UsbDataTransferRoadTest pages_device_PasswordUsbTest)
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE testkit_devmgr testkit_comm)
  endif()
endforeach()
# The cloud dialogs' road test runs the built cloud library against the fake
# account service and fake cloud devices on a mosquitto broker.
if(TARGET pages_device_CloudDialogsRoadTest)
  target_link_libraries(pages_device_CloudDialogsRoadTest PRIVATE testkit_skyconf ${CMAKE_DL_LIBS})
  add_dependencies(pages_device_CloudDialogsRoadTest skyconf)
  target_compile_definitions(pages_device_CloudDialogsRoadTest PRIVATE SKYCONF_LIBRARY="$<TARGET_FILE:skyconf>")
endif()
