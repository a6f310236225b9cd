# Build helpers shared by every folder: one static library per folder of src/,
# one test program per tests/<folder>/, one program per bench/*.cpp.

add_library(tessaly_qt INTERFACE)
target_link_libraries(tessaly_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Xml Qt6::Charts Qt6::Concurrent)

add_library(tessaly_warnings INTERFACE)
target_compile_options(tessaly_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(TESSALY_WERROR)
  target_compile_options(tessaly_warnings INTERFACE -Werror)
endif()

# Everything links the same Qt modules, so one precompiled header serves all targets.
# The Qt and standard headers most of our files use. A short list keeps the precompiled
# header small: loading a precompiled header of whole Qt modules costs more than it saves.
set(TESSALY_PCH_HEADERS
  <QString> <QStringList> <QList> <QHash> <QMap> <QSet> <QVariant> <QByteArray>
  <QDateTime> <QFile> <QDir> <QFileInfo> <QObject> <QPointer> <QTimer>
  <QRegularExpression> <QScopeGuard> <QElapsedTimer> <QLocale> <QPainter> <QColor>
  <QFont> <QFontMetrics> <QKeyEvent> <QMouseEvent> <QImage> <QClipboard> <QMimeData>
  <QApplication> <QWidget> <QLineEdit> <QComboBox> <QToolButton> <QListWidget>
  <QTreeWidget> <QTableWidget> <QScrollBar> <QAbstractScrollArea> <QDialog> <QBoxLayout>
  <QLabel> <QPushButton> <QMdiArea> <QMdiSubWindow> <QHeaderView> <QStyle> <QMenu>
  <QAction> <vector> <string> <memory> <functional>)

add_library(tessaly_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(tessaly_pch PRIVATE tessaly_qt)
target_precompile_headers(tessaly_pch PRIVATE ${TESSALY_PCH_HEADERS})

function(tessaly_use_pch target)
  target_precompile_headers(${target} REUSE_FROM tessaly_pch)
endfunction()

# The test programs add GoogleTest and QTest to the same headers.
set(TESSALY_TEST_PCH_HEADERS ${TESSALY_PCH_HEADERS} <gtest/gtest.h> <QTest> <QSignalSpy>)

# The library folders in the order they may use each other: a folder uses the
# ones before it, never one after it.
set(TESSALY_FOLDERS platform core editor controls connection sqlwork relations
    schemaobj programs security monitor output)
set(TESSALY_LIBRARIES "" CACHE INTERNAL "")

# tessaly_library(<folder> [LIBS ...]): the static library tessaly_<folder> from
# every .cpp below src/<folder>/, linked to the libraries of all earlier folders.
function(tessaly_library folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  set(target tessaly_${folder})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(sources)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    add_library(${target} STATIC ${sources})
    # A header added to a folder that already builds must still reach moc: the
    # automoc step re-runs only for headers it has seen, so a changed header list
    # drops its time stamp.
    set(headers ${sources})
    list(FILTER headers INCLUDE REGEX "\\.h$")
    string(JOIN "\n" header_list ${headers})
    set(header_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
    set(old_list "")
    if(EXISTS ${header_file})
      file(READ ${header_file} old_list)
    endif()
    if(NOT old_list STREQUAL header_list)
      file(WRITE ${header_file} "${header_list}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC tessaly_qt ${TESSALY_LIBRARIES} ${ARG_LIBS}
                                    PRIVATE tessaly_warnings)
    tessaly_use_pch(${target})
    # Eight files to a compilation unit: most of a file's compile time is the headers it
    # shares with its neighbours, which a unit parses once. A file that gives a file-local
    # name another file of its folder also gives is compiled apart (its folder's
    # CMakeLists.txt says which).
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  else()
    # A folder with nothing to compile yet still offers its headers and its place in the chain.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE tessaly_qt ${TESSALY_LIBRARIES} ${ARG_LIBS})
  endif()
  set(TESSALY_LIBRARIES ${target} ${TESSALY_LIBRARIES} CACHE INTERNAL "")
endfunction()

# tessaly_test_folder(<folder> <files...>): the test files of tests/<folder>/ become one
# GoogleTest program, <folder>_tests, linked to the library of that folder. Each test file
# costs mostly the headers it reads, so the files are compiled a few at a time in one unit
# (cmake/unitytests.cmake keeps each file's names apart); ctest still runs every file's
# tests as a test of its own, <folder>_tst_<unit>, in a process of its own, so a failure
# names its file and no file's tests see another's state. Every test runs with the
# offscreen platform.
#
# Test programs are compiled without optimisation: they spend their time in the product's
# code, which keeps its own. A file that declares a QObject class is a unit of its own,
# for moc; a program without one has no moc step at all.
set(TESSALY_TEST_COMPILE_OPTIONS -O0)
set(TESSALY_TEST_BATCH 6)

function(tessaly_test_folder folder)
  set(program ${folder}_tests)
  set(alone "")
  set(together "")
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} qobject_lines REGEX "Q_OBJECT|Q_GADGET")
    if(qobject_lines)
      list(APPEND alone ${file})
    else()
      list(APPEND together ${file})
    endif()
  endforeach()

  set(units ${alone})
  list(LENGTH together count)
  set(first 0)
  set(batch 0)
  while(first LESS count)
    list(SUBLIST together ${first} ${TESSALY_TEST_BATCH} members)
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/units/${folder}/unit${batch}.cpp)
    # The list goes to the script with "|" between its items: a ";" would split the argument.
    string(REPLACE ";" "|" member_arg "${members}")
    add_custom_command(OUTPUT ${unit}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${unit} -DSOURCES=${member_arg}
              -P ${PROJECT_SOURCE_DIR}/cmake/unitytests.cmake
      DEPENDS ${members} ${PROJECT_SOURCE_DIR}/cmake/unitytests.cmake
      COMMENT "Test unit ${folder}/unit${batch}.cpp" VERBATIM)
    list(APPEND units ${unit})
    math(EXPR first "${first} + ${TESSALY_TEST_BATCH}")
    math(EXPR batch "${batch} + 1")
  endwhile()

  add_executable(${program} ${units})
  if(NOT alone)
    set_target_properties(${program} PROPERTIES AUTOMOC OFF)
  endif()
  # A test's class derives from its file's fixture in an anonymous namespace; in a unit of
  # several files GCC takes that for a header's doing and warns of it.
  target_compile_options(${program} PRIVATE ${TESSALY_TEST_COMPILE_OPTIONS} -Wno-subobject-linkage)
  target_link_libraries(${program} PRIVATE tessaly_${folder} tessaly_testsupport
                                           GTest::gtest GTest::gmock Qt6::Test tessaly_warnings)
  target_precompile_headers(${program} REUSE_FROM tessaly_testpch)
  # The program's event filter from the start (support/appsetup.h); the data-access layer
  # below the program's core has none.
  if(folder STREQUAL "platform")
    target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/appsetup_platform.cpp)
  else()
    target_sources(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/appsetup.cpp)
  endif()

  # One ctest test per file: the program with a filter of the file's own test suites.
  set(all_suites "")
  foreach(file IN LISTS ARGN)
    get_filename_component(name ${file} NAME_WE)
    file(STRINGS ${file} lines REGEX "^[ \t]*TEST(_F|_P)?\\(")
    set(suites "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+)")
        list(APPEND suites ${CMAKE_MATCH_2})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
      message(FATAL_ERROR "${file}: no TEST, TEST_F or TEST_P at the start of a line")
    endif()
    set(filter "")
    foreach(suite IN LISTS suites)
      if(suite IN_LIST all_suites)
        message(FATAL_ERROR "${file}: test suite ${suite} is also used by another file of tests/${folder}")
      endif()
      list(APPEND all_suites ${suite})
      # Parameterised suites run as <instance>/<suite>.<test>/<n>.
      string(APPEND filter "${suite}.*:*/${suite}.*:")
    endforeach()
    add_test(NAME ${folder}_${name} COMMAND ${program} --gtest_filter=${filter})
    set_tests_properties(${folder}_${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8"
      TIMEOUT 600)
  endforeach()

  # A test the filters above leave out would never run: this test lists the program's
  # suites and fails on any that no file's filter names.
  string(REPLACE ";" "|" suite_arg "${all_suites}")
  add_test(NAME ${folder}_every_suite_runs
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DSUITES=${suite_arg}
            -P ${PROJECT_SOURCE_DIR}/cmake/checksuites.cmake)
  set_tests_properties(${folder}_every_suite_runs PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8")
endfunction()
