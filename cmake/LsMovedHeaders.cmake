# Headers that left app/'s root (or moved between its folders) keep their old include paths for a while: pages and
# kit files (edited on other branches) still name them so. Each old path gets a
# one-line header in the build folder that includes the header where it is now;
# ls_moved_headers carries that folder. New code includes the new path. Once no
# file names an old path, its row goes, and with the last row this file.
set(LS_MOVED_HEADERS
  app/Md5.h=foundation/Md5.h
  app/Sha1.h=foundation/Sha1.h
  app/Aes128.h=foundation/Aes128.h
  app/Base64.h=foundation/Base64.h
  app/Crc16.h=foundation/Crc16.h
  app/LogFile.h=foundation/LogFile.h
  app/SafeThread.h=foundation/SafeThread.h
  app/EventBus.h=foundation/EventBus.h
  app/BuiltinStrings.h=foundation/BuiltinStrings.h
  app/IniText.h=foundation/IniText.h
  app/config/IniParse.h=foundation/IniParse.h
  app/TinyXML.h=foundation/TinyXML.h
  app/GPXFileReader.h=foundation/GPXFileReader.h
  app/GPSFileReaderMgr.h=foundation/GPSFileReaderMgr.h
  app/LangResource.h=foundation/LangResource.h
  app/Utility.h=foundation/Utility.h
  app/Version.h=foundation/Version.h
  app/UpdateChecker.h=app/update/UpdateChecker.h
  app/UpdateCheckJob.h=app/update/UpdateCheckJob.h
  app/CloudFetch.h=app/update/CloudFetch.h
  app/DeviceUtility.h=app/device/DeviceUtility.h
  app/DeviceCommandRules.h=app/device/DeviceCommandRules.h
  app/DeviceNotify.h=app/device/DeviceNotify.h
  app/comm/IDeviceMgr.h=app/config/IDeviceMgr.h
  app/comm/NetDevInfo.h=app/config/NetDevInfo.h)

set(LS_MOVED_HEADERS_DIR ${CMAKE_BINARY_DIR}/moved-headers)
foreach(row IN LISTS LS_MOVED_HEADERS)
  string(REPLACE "=" ";" pair ${row})
  list(GET pair 0 old)
  list(GET pair 1 new)
  # Written only when its text changes, so that a new configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${LS_MOVED_HEADERS_DIR}/${old} CONTENT "#pragma once\n#include \"${new}\"\n")
endforeach()
add_library(ls_moved_headers INTERFACE)
target_include_directories(ls_moved_headers INTERFACE ${LS_MOVED_HEADERS_DIR})
