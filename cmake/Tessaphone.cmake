# Shared build rules: warnings for our own code, one static library per layer made of the
# sources found in its folders, and one test executable per test folder.

# Warnings are errors only where the tests build: a user's build must not stop on a warning that
# a newer compiler adds.
function(tessaphone_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TESSAPHONE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tessaphone_unity(target [BATCH size])
# With TESSAPHONE_UNITY_BUILD on (scripts/run and scripts/test turn it on), the target's sources compile in
# batches, several files per compiler run: most of a file's compile time goes to parsing the same
# Qt, GoogleTest and standard headers, which a batch parses once. Eight files a batch still leaves the larger folders several batches to compile side by
# side. Developer builds leave it off, so that an edit recompiles one file, not its whole batch.
# A batch is one translation unit made of files taken in name order, so a name at file scope
# (even in an anonymous namespace or static) must be unique across its folder: give file-local
# helpers names that say what they are, or put them in a namespace named after the file.
function(tessaphone_unity target)
  cmake_parse_arguments(U "" "BATCH" "" ${ARGN})
  if(NOT TESSAPHONE_UNITY_BUILD)
    return()
  endif()
  # Batch size 0 puts all of a target's files in one batch: a build with it shows every name that
  # two files of a folder share, whichever batches they would fall in.
  if(NOT U_BATCH OR TESSAPHONE_UNITY_BATCH_SIZE EQUAL 0)
    set(U_BATCH ${TESSAPHONE_UNITY_BATCH_SIZE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
  # A batch #includes each .cpp, so GCC takes a class of one file that holds a member of an
  # anonymous-namespace type (a test fixture, say) for a header's class and warns; in a batch that
  # warning is about the batching itself, not the code.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# tessaphone_layer(NAME name DIRS dir... [LINK target...])
# Sources are globbed so that a new file needs no edit here.
function(tessaphone_layer)
  cmake_parse_arguments(L "QT" "NAME" "DIRS;LINK" ${ARGN})
  set(sources)
  set(headers)
  foreach(dir IN LISTS L_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB found_headers CONFIGURE_DEPENDS ${dir}/*.h)
    list(APPEND sources ${found})
    list(APPEND headers ${found_headers})
  endforeach()
  if(sources)
    add_library(${L_NAME} STATIC ${sources} ${headers})
    if(L_QT)
      # QObject types need their meta-object code.
      set_target_properties(${L_NAME} PROPERTIES AUTOMOC ON)
    endif()
    target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/core)
    target_link_libraries(${L_NAME} PUBLIC ${L_LINK})
    tessaphone_warnings(${L_NAME})
    tessaphone_unity(${L_NAME})
  else()
    # A layer with headers only so far.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/core)
    target_link_libraries(${L_NAME} INTERFACE ${L_LINK})
  endif()
endfunction()

# A test file is mostly GoogleTest macros over the headers it shares with its folder: its batches
# take sixteen files, twice the libraries' eight, and so parse those headers half as often.
set(TESSAPHONE_TEST_UNITY_BATCH_SIZE 16)

# Include paths, libraries, definitions and warnings that every test target shares.
function(tessaphone_test_target target dir)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${dir})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${target} PRIVATE TESSAPHONE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             TESSAPHONE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  tessaphone_warnings(${target})
endfunction()

# tessaphone_tests(DIR dir LINK target... [LABEL label])
# The *Test.cpp files of DIR share one executable, test_<folder>: linking one program per file
# cost more than compiling them. ctest still runs each test suite as a test of its own named after
# it (or each case, see tessaphone_test_suites), so a failure names its suite and its log the case.
# A file keeps an executable of its own, test_<folder>_<file>, where its cases need properties of
# their own or a process set up for them alone: the stress tests (labelled "stress"; the
# ThreadSanitizer build builds only those) and files that set up the whole process with a global
# test environment. The folder's support/*.cpp files are compiled once and linked into each.
function(tessaphone_tests)
  cmake_parse_arguments(T "" "DIR;LABEL" "LINK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${T_DIR}/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${T_DIR}/support/*.cpp)
  get_filename_component(layer ${T_DIR} NAME)
  # As object files the support files are always linked in, static initialisers included.
  set(support_objects)
  if(support)
    set(support_objects test_support_${layer})
    add_library(${support_objects} OBJECT ${support})
    tessaphone_test_target(${support_objects} ${T_DIR} ${T_LINK})
    tessaphone_unity(${support_objects} BATCH ${TESSAPHONE_TEST_UNITY_BATCH_SIZE})
  endif()
  set(label ${layer})
  if(T_LABEL)
    set(label ${T_LABEL})
  endif()
  set(shared)
  foreach(test_file IN LISTS tests)
    get_filename_component(test_name ${test_file} NAME_WE)
    file(STRINGS ${test_file} global_environment REGEX "AddGlobalTestEnvironment")
    if(test_name MATCHES "Stress")
      tessaphone_test_executable(test_${layer}_${test_name} stress ${T_DIR} "${support_objects};${T_LINK}" ${test_file})
    elseif(global_environment)
      tessaphone_test_executable(test_${layer}_${test_name} ${label} ${T_DIR} "${support_objects};${T_LINK}" ${test_file})
    else()
      list(APPEND shared ${test_file})
    endif()
  endforeach()
  if(shared)
    tessaphone_test_executable(test_${layer} ${label} ${T_DIR} "${support_objects};${T_LINK}" ${shared})
  endif()
endfunction()

# tessaphone_test_executable(target label dir links sources...)
# One GoogleTest program whose tests ctest finds when it runs (tessaphone_test_suites).
function(tessaphone_test_executable target label dir links)
  add_executable(${target} ${ARGN})
  tessaphone_test_target(${target} ${dir} ${links} GTest::gtest_main)
  tessaphone_unity(${target} BATCH ${TESSAPHONE_TEST_UNITY_BATCH_SIZE})
  # One label per test: discovered tests take their properties as a flat list, so a second
  # label would be read as a property name.
  set(properties LABELS ${label} TIMEOUT 300)
  if(label STREQUAL "audio")
    # Each real-audio test takes one private sound server of its own while it runs (resource
    # "pipewire"; scripts/test starts several and lists them, tests/CMakeLists.txt lists one for a
    # run by hand); support/AllottedSoundServer.cpp points the test at the one it was given.
    # Together they are the run's longest chain, so they start first: a fresh clone has no past
    # timings for ctest to order by, and left in its order they began last. ctest starts the tests
    # that others wait on before the rest, whatever their cost (the view tests' groups, whose
    # functions wait on them), so the real-audio tests are a fixture's too, with a check of the
    # servers after them (tests/CMakeLists.txt), and their cost puts them first among those.
    list(APPEND properties RESOURCE_GROUPS pipewire:1 COST 100 FIXTURES_REQUIRED sound_servers)
  endif()
  tessaphone_test_suites(${target} ${label} "${properties}")
  tessaphone_test_costs(${target} ${label} ${ARGN})
endfunction()

# tessaphone_test_costs(target label sources...)
# A fresh clone has no past timings for ctest to order by, and tests of equal cost start in the
# order ctest lists them, so a long test listed late ends the run alone. A test that waits on real
# things for long (sound played in real time, X servers, D-Bus daemons, the program itself) says so
# beside its definition (cmake/TestCosts.cmake), and ctest starts the costliest first. ctest reads
# the sources when it starts, after the program's own include has listed its tests, so an edited
# cost needs no new configure.
function(tessaphone_test_costs target label)
  set(per_case OFF)
  set(base 0)
  if(label STREQUAL "audio" OR label STREQUAL "stress")
    set(per_case ON)
  endif()
  if(label STREQUAL "audio")
    # Every real-audio test costs 100 (tessaphone_test_executable): a long one goes before those.
    set(base 100)
  endif()
  set(sources)
  foreach(source IN LISTS ARGN)
    string(APPEND sources " [==[${source}]==]")
  endforeach()
  set(costs ${CMAKE_CURRENT_BINARY_DIR}/${target}_costs.cmake)
  file(WRITE ${costs} "include([==[${PROJECT_SOURCE_DIR}/cmake/TestCosts.cmake]==])
tessaphone_apply_test_costs(${base} ${per_case}${sources})
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${costs})
endfunction()

# ctest lists each program's cases when it starts. Listing only starts the program, but on a
# loaded machine a program that loads Qt can take longer to start than GoogleTest's default
# limit, and a listing that runs out fails the whole run; the limit stays to catch a hang.
set(TESSAPHONE_TEST_LISTING_TIMEOUT 60)

# tessaphone_test_suites(target label properties)
# Most test programs run as one ctest test per test suite, each a process running the suite's
# cases (cmake/TestSuites.cmake writes them when ctest starts). A process of its own for every case
# made a thousand processes of these programs, and each start spent more CPU loading Qt's and
# FFmpeg's libraries than most cases' own work. The real-audio tests keep a test and a process
# for every case: each holds a sound server and lasts seconds to a minute, so a start is nothing
# beside it, and they spread over the servers and start by their own costs (tests/CMakeLists.txt).
# The stress tests keep theirs too: under ThreadSanitizer a case of theirs takes seconds, and a
# suite's cases in a row take several times the longest of them side by side.
function(tessaphone_test_suites target label properties)
  if(label STREQUAL "audio" OR label STREQUAL "stress")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${TESSAPHONE_TEST_LISTING_TIMEOUT}
                         PROPERTIES ${properties})
    return()
  endif()
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  set(program $<TARGET_FILE:${target}>)
  set(writer ${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake)
  # Listed again when the program, this file or the writer changed.
  string(JOIN " " properties ${properties})
  file(GENERATE OUTPUT ${include} CONTENT "if(NOT EXISTS [==[${program}]==])
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
else()
  if(NOT EXISTS [==[${listed}]==] OR NOT [==[${listed}]==] IS_NEWER_THAN [==[${program}]==]
     OR NOT [==[${listed}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE}
     OR NOT [==[${listed}]==] IS_NEWER_THAN [==[${writer}]==])
    include([==[${writer}]==])
    tessaphone_write_test_suites([==[${program}]==] [==[${listed}]==] ${TESSAPHONE_TEST_LISTING_TIMEOUT}
      [==[${CMAKE_CURRENT_BINARY_DIR}]==] ${properties})
  endif()
  include([==[${listed}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# tessaphone_qml_module(TARGET target URI uri [LINK target...] [IMPORTS uri...] [EXCLUDE file...])
# One QML module per folder: every *.qml, *.cpp and *.h of the folder, and the SVGs under its
# icons/ folder, are globbed, so that adding a view or a C++ type needs no edit here. C++ types
# register themselves with QML_ELEMENT, QML_NAMED_ELEMENT or QML_SINGLETON. The module is a
# static library with a static plugin; app/QmlModules.cpp imports every plugin.
function(tessaphone_qml_module)
  cmake_parse_arguments(M "" "TARGET;URI" "LINK;IMPORTS;EXCLUDE" ${ARGN})
  file(GLOB qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  file(GLOB cpp RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(M_EXCLUDE)
    list(REMOVE_ITEM cpp ${M_EXCLUDE})
  endif()
  file(GLOB resources RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/*.svg)
  qt_add_library(${M_TARGET} STATIC)
  set_target_properties(${M_TARGET} PROPERTIES AUTOMOC ON)
  set(imports)
  if(M_IMPORTS)
    set(imports IMPORTS ${M_IMPORTS})
  endif()
  qt_add_qml_module(${M_TARGET}
    URI ${M_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml}
    SOURCES ${cpp}
    RESOURCES ${resources}
    ${imports})
  # The C++ that the QML compiler generates is compiled in batches of sixteen files per compiler
  # run: each of its files parses the same large Qt headers for little code of its own, and
  # batching spares most of that parsing. Its names are unique to each file, so
  # batching cannot make them collide. Our own sources join those batches only in a unity build
  # (see tessaphone_unity).
  if(TESSAPHONE_UNITY_BUILD)
    tessaphone_unity(${M_TARGET} BATCH 16)
  else()
    set_target_properties(${M_TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    set_source_files_properties(${cpp} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # The generated type registration includes the headers by their file names.
  target_include_directories(${M_TARGET} PUBLIC ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/core
                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${M_TARGET} PUBLIC Qt6::Quick Qt6::QuickControls2 ${M_LINK})
  tessaphone_warnings(${M_TARGET})
endfunction()
