# Test helpers shared by every folder's tests.
#
# zumbra_add_test(NAME <target> SOURCES ... [LIBS ...] [LABELS ...]
#                 [NEEDS_DISPLAY | NEEDS_SCREEN | NEEDS_INPUT_METHOD] [TIMEOUT <s>]
#                 [ENVIRONMENT ...])
#
# Builds one GoogleTest program and registers each of its test cases with
# ctest. NEEDS_DISPLAY ties the cases to the Xvfb fixture (tests/), which
# starts one private X server shared by the tests that run in parallel; the
# test main (tests/support) points DISPLAY at it. NEEDS_SCREEN is for tests
# that read pixels back or move the pointer: they get a second private X
# server and take turns on it, so no other test's window covers theirs.
# NEEDS_INPUT_METHOD gives a third one with fcitx5 running on it (XMODIFIERS
# names it); those tests take turns too, and ZUMBRA_TEST_INPUT_METHOD is the
# fixture command that takes stop-method or start-method.
# Every test sees ZUMBRA_BIN_DIR, the folder of the built programs. The
# TSan flavour runs only the threaded label, so there the other programs are
# defined (other folders may refer to them) but left out of the build.
include(GoogleTest)

function(zumbra_add_test)
  cmake_parse_arguments(T "NEEDS_DISPLAY;NEEDS_SCREEN;NEEDS_INPUT_METHOD" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(ZUMBRA_SANITIZE STREQUAL "thread" AND NOT "threaded" IN_LIST T_LABELS)
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zumbra_test_main GTest::gmock)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zumbra_test_main GTest::gmock)
  set(env "ZUMBRA_BIN_DIR=${CMAKE_BINARY_DIR}/bin" ${T_ENVIRONMENT})
  set(fixtures "")
  if(T_NEEDS_DISPLAY)
    list(APPEND env "ZUMBRA_TEST_DISPLAY_FILE=${CMAKE_BINARY_DIR}/xvfb.display")
    set(fixtures "FIXTURES_REQUIRED xvfb")
  elseif(T_NEEDS_SCREEN)
    list(APPEND env "ZUMBRA_TEST_DISPLAY_FILE=${CMAKE_BINARY_DIR}/xvfb-screen.display")
    set(fixtures "FIXTURES_REQUIRED xvfb_screen RESOURCE_LOCK x_screen")
  elseif(T_NEEDS_INPUT_METHOD)
    list(APPEND env "ZUMBRA_TEST_DISPLAY_FILE=${CMAKE_BINARY_DIR}/xvfb-ime.display" "XMODIFIERS=@im=fcitx"
      "ZUMBRA_TEST_INPUT_METHOD=${CMAKE_SOURCE_DIR}/tests/support/input-method-fixture ${CMAKE_BINARY_DIR}/xvfb-ime.display ${CMAKE_BINARY_DIR}/bin/input_method_probe")
    set(fixtures "FIXTURES_REQUIRED xvfb_ime RESOURCE_LOCK input_method")
  endif()
  # gtest_discover_tests flattens list-valued PROPERTIES, so the properties
  # are set by a second include file that runs after the discovered list.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 TEST_LIST ${T_NAME}_TESTS)
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
  file(WRITE ${props_file}
    "foreach(t IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES LABELS [==[${T_LABELS}]==] TIMEOUT ${T_TIMEOUT}\n"
    "    ENVIRONMENT [==[${env}]==] ${fixtures})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()

# zumbra_add_fuzzer(NAME <target> SOURCES ... [LIBS ...] [SECONDS <n>])
# Built only with ZUMBRA_FUZZ; registered as a bounded ctest run (label fuzz).
function(zumbra_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ZUMBRA_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -rss_limit_mb=2048 ${corpus})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${F_SECONDS}0)
endfunction()
