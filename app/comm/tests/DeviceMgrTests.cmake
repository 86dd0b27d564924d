# The device manager's tests and their peers: the USB simulator (through the
# library core), the qvxcan stub plug-in, and the cloud library's test build
# with its fake device on a mosquitto broker.
foreach(name DeviceMgrUsbTest DeviceMgrQvxcanTest DeviceMgrCloudTest NimbraDevMgrTest DeviceMgrNetTest DeviceMgrSeamTest
             ConfigTransferRoadTest)
  if(NOT TARGET comm_${name})
    continue()
  endif()
  target_link_libraries(comm_${name} PRIVATE testkit_devmgr testkit_skyconf ${CMAKE_DL_LIBS})
  add_dependencies(comm_${name} qvxstub skyconf_testing)
  target_compile_definitions(comm_${name} PRIVATE
    QVXSTUB_LIBRARY="$<PATH:RELATIVE_PATH,$<TARGET_FILE:qvxstub>,${CMAKE_BINARY_DIR}>"
    SKYCONF_LIBRARY="$<PATH:RELATIVE_PATH,$<TARGET_FILE:skyconf_testing>,${CMAKE_BINARY_DIR}>")
endforeach()
# The DBC files and the configuration transfer load the codec library built beside
# the program (its folder is added after this one; the target is resolved later).
foreach(name DeviceDbcMgrTest DbcInfoTextTest ConfigTransferRoadTest)
  ls_test_program(comm_${name} program)
  if(TARGET ${program} AND EXISTS ${CMAKE_SOURCE_DIR}/dbc/sigcodec/CMakeLists.txt
     AND (NOT DEFINED LS_COMPONENTS OR "dbc" IN_LIST LS_COMPONENTS))
    add_dependencies(${program} sigcodec)
  endif()
endforeach()
# Each answer that goes wrong is waited for over the protocol's whole answer
# window, as a loaded machine may need: forty seconds of waiting, an entry of its own.
ls_split_entry(comm_DeviceMgrNetTest
  PART comm_DeviceMgrNetWrongAnswersTest "NetRouteTest.AnswersThatGoWrongAreToldForWhatTheyAre")
