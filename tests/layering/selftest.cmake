# The layering check run on a small tree (tests/fixtures/layering) that holds
# includes of both kinds: it must fail, name every upward include, and leave
# the downward and same-layer ones alone.
#
#   cmake -DCHECK=<checklayers.cmake> -DROOT=<fixture tree> -P selftest.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${ROOT} -P "${CHECK}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${output}")
endif()
set(expected
  "src/model/upward.h includes ui/kit/palette.h: ui/ sits above model/"
  "src/settings/upward.cpp includes shell/mainview.h: shell/ sits above settings/"
  "core/store/upward.cpp includes engine/corebridge.h: engine/ sits above core/"
  "src/base/upward.h includes core/protocol.h: core/ sits above base/"
  "4 include(s) run up a layer")
foreach(line IN LISTS expected)
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report \"${line}\":\n${output}")
  endif()
endforeach()
foreach(allowed "downward.h" "todayview.h" "studystore.h" "schema.h" "base/j.h")
  string(FIND "${output}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check reported an include that runs down or across (${allowed}):\n${output}")
  endif()
endforeach()
