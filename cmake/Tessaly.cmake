# Build helpers shared by every folder: one static library per folder of src/,
# one test program per tests/<folder>/tst_<unit>.cpp, one program per bench/*.cpp.

# Everything links the same Qt modules, so one precompiled header serves all targets.
add_library(tessaly_qt INTERFACE)
target_link_libraries(tessaly_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Xml Qt6::Charts Qt6::Concurrent)

add_library(tessaly_warnings INTERFACE)
target_compile_options(tessaly_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(TESSALY_WERROR)
  target_compile_options(tessaly_warnings INTERFACE -Werror)
endif()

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
  else()
    # A folder with nothing to compile yet still offers its headers and its place in the chain.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE tessaly_qt ${TESSALY_LIBRARIES} ${ARG_LIBS})
  endif()
  set(TESSALY_LIBRARIES ${target} ${TESSALY_LIBRARIES} CACHE INTERNAL "")
endfunction()

# tessaly_test(<file>): one GoogleTest program per test file, linked to the library
# of its folder (tests/<folder>/...). Every test runs with the offscreen platform.
function(tessaly_test file folder)
  get_filename_component(name ${file} NAME_WE)
  set(target ${folder}_${name})
  add_executable(${target} ${file})
  target_link_libraries(${target} PRIVATE tessaly_${folder} tessaly_testsupport
                                          GTest::gtest GTest::gmock Qt6::Test tessaly_warnings)
  target_precompile_headers(${target} REUSE_FROM tessaly_testpch)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8"
    TIMEOUT 600)
endfunction()
