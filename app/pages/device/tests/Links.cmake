# Tests that run the device manager over the USB simulator (and the password
# dialogs' road test, over the simulator's password store; the device dialogs'
# and the device holds' road tests also over fake network loggers).
foreach(name pages_device_UsbDataTransferRoadTest pages_device_PasswordUsbTest pages_device_DeviceDialogsRoadTest
             pages_device_DeviceHoldRoadTest)
  ls_test_program(${name} program)
  if(TARGET ${program})
    target_link_libraries(${program} PRIVATE testkit_devmgr testkit_comm)
  endif()
endforeach()

# The log dialog through the device manager against a fake network logger.
ls_test_program(pages_device_DeviceLogRoadTest program)
if(TARGET ${program})
  target_link_libraries(${program} PRIVATE testkit_comm)
endif()

# The log dialog and its device request once more, built with the address and
# undefined-behaviour checks: a fetch abandoned by a closed dialog must free
# nothing under its thread and reach no window.
ls_add_sanitized_test(pages_device_DeviceLogDialogAsanTest SANITIZE address,undefined
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceLogDialogTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../DialogDeviceLog.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../DialogDeviceLog.h
          ${CMAKE_CURRENT_LIST_DIR}/../DeviceLogFetch.cpp
          ${CMAKE_SOURCE_DIR}/app/device/DeviceRequest.cpp
  LIBS ${LSPAGES_TEST_LIBS})
set_target_properties(pages_device_DeviceLogDialogAsanTest PROPERTIES AUTOMOC ON)
# The instrumented copies come first and stand in for those of lspages.
target_link_options(pages_device_DeviceLogDialogAsanTest PRIVATE -Wl,--allow-multiple-definition)
set_property(TEST pages_device_DeviceLogDialogAsanTest APPEND PROPERTY ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-fontconfig.supp")
# The cloud dialogs' road test runs the cloud library's test build against the fake
# account service and fake cloud devices on a mosquitto broker.
if(TARGET pages_device_CloudDialogsRoadTest)
  # A downloaded record file goes through the export library too.
  target_link_libraries(pages_device_CloudDialogsRoadTest PRIVATE testkit_skyconf testkit_recstore framexport ${CMAKE_DL_LIBS})
  add_dependencies(pages_device_CloudDialogsRoadTest skyconf_testing)
  target_compile_definitions(pages_device_CloudDialogsRoadTest PRIVATE SKYCONF_LIBRARY="$<PATH:RELATIVE_PATH,$<TARGET_FILE:skyconf_testing>,${CMAKE_BINARY_DIR}>")
endif()
