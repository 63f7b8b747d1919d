# Procedures reach the platform through the steps and questions of the error
# trap (core/errortrap.h), never by calling it themselves: a call such as
# "sys.files.readat(" or "sys.io.fs.isfile(" in the entry or a subsystem
# fails the test. Tests and the core itself are not looked at.
file(GLOB_RECURSE sources RELATIVE ${ROOT}
     ${ROOT}/app/*.cc ${ROOT}/app/*.h ${ROOT}/extract/*.cc ${ROOT}/extract/*.h ${ROOT}/post/*.cc ${ROOT}/post/*.h
     ${ROOT}/presort/*.cc ${ROOT}/presort/*.h ${ROOT}/screen/*.cc ${ROOT}/screen/*.h)
list(FILTER sources EXCLUDE REGEX "_test\\.cc$")
set(found "")
foreach(source ${sources})
  file(STRINGS ${ROOT}/${source} calls REGEX "sys\\.(files|io)\\.[A-Za-z_.]*\\(")
  foreach(call ${calls})
    string(STRIP "${call}" call)
    string(APPEND found "\n  ${source}: ${call}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "platform calls that bypass the error trap's steps:${found}")
endif()
list(LENGTH sources n)
message(STATUS "${n} sources reach the platform only through the error trap")
