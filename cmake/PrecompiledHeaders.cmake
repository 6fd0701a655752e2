# One set of precompiled headers, the standard and Qt headers that most of our sources
# include, built once per configuration and reused by every target of ours that builds on
# Qt. Parsing them took about a fifth of a sanitizer build and half of a Release one.
#
# Reuse needs the same compiler flags as the set was built with, and every macro defined
# then defined now. Within one configuration our flags agree, and every target of ours that
# builds on Qt has QtCore and QtGui; so the set is built with their definitions alone and
# finds the QtWidgets headers by path. Definitions that a target adds (the other QT_*_LIB,
# the test paths) are read only by the QtTest headers, which stay out. A set that does not
# fit is reported by -Winvalid-pch, an error under QUILLO_WERROR.
#
# A source that forgets an include still builds here: configure with -DQUILLO_PCH=OFF to
# see it.

add_library(quillo_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
set_target_properties(quillo_pch PROPERTIES AUTOMOC OFF)
target_link_libraries(quillo_pch PRIVATE Qt6::Core Qt6::Gui quillo_warnings)
target_include_directories(quillo_pch SYSTEM PRIVATE
  $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
target_precompile_headers(quillo_pch PRIVATE
  <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <memory>
  <optional> <string> <utility> <vector>
  <QByteArray> <QColor> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QLoggingCategory> <QObject> <QPointer> <QString> <QStringList> <QTemporaryDir> <QTimer>
  <QUrl>
  <QCursor> <QFont> <QFontMetricsF> <QGuiApplication> <QImage> <QKeyEvent> <QMouseEvent>
  <QPainter> <QPainterPath> <QRegion> <QScreen> <QWheelEvent> <QWindow>
  <QApplication> <QHBoxLayout> <QLabel> <QMenu> <QPushButton> <QVBoxLayout> <QWidget>)

# Our targets that build on Qt: they link quillo_warnings and a Qt module or one of our
# libraries (all of which build on Qt). The others (xcb-only helpers, generated C) lack
# Qt's -fPIC, with which the set was built.
function(quillo_pch_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quillo_pch_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

quillo_pch_targets(${PROJECT_SOURCE_DIR} quillo_all_targets)
foreach(target ${quillo_all_targets})
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR target STREQUAL quillo_pch)
    continue()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(NOT libs OR NOT "quillo_warnings" IN_LIST libs)
    continue()
  endif()
  list(REMOVE_ITEM libs quillo_warnings)
  list(FILTER libs INCLUDE REGEX "^(Qt6::|quillo_)")
  if(NOT libs)
    continue()
  endif()
  target_precompile_headers(${target} REUSE_FROM quillo_pch)
  # An executable's sources include their own moc output, which leaves AUTOMOC's file
  # empty: loading the set for it costs more than it saves.
  get_target_property(automoc ${target} AUTOMOC)
  if(type STREQUAL EXECUTABLE AND automoc)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endforeach()
