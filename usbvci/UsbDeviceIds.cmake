# The table of our USB device ids: the USB libraries open devices by it and the
# device manager in app/comm/ counts them by it. Read from the top, before app/, so
# that it is built once and is there whichever components LS_COMPONENTS builds.
add_library(usbvci_ids STATIC ${CMAKE_CURRENT_LIST_DIR}/UsbDeviceIds.cpp)
target_include_directories(usbvci_ids PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(usbvci_ids PUBLIC lsplatform)
set_target_properties(usbvci_ids PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
