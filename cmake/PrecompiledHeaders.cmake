# The Qt, QCoro and standard headers that most sources include, compiled once
# into a precompiled header: QV_CORE_PCH for the core floors of the library
# (src/QuorvantaKit), QV_UI_PCH with Qt Widgets for its widget floors; the
# test kit adds GoogleTest. A source still includes what it uses: the
# precompiled header only saves reading those headers again.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # ccache reuses objects made with a clang precompiled header only when the
  # header holds no time stamp.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

set(QV_CORE_PCH
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QList> <QLocale> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet> <QString>
  <QStringList> <QTimeZone> <QTimer> <QUrl> <QVariant> <QVariantMap>
  <QCoro/QCoroSignal> <QCoro/QCoroTask>
  <algorithm> <atomic> <chrono> <cmath> <exception> <functional> <future> <map> <memory> <mutex>
  <optional> <string> <thread> <vector>)
set(QV_UI_PCH ${QV_CORE_PCH}
  <QApplication> <QBoxLayout> <QEvent> <QFontMetricsF> <QGuiApplication> <QLabel> <QPainter>
  <QPainterPath> <QPushButton> <QVariantAnimation> <QWidget>)


# GLib's headers (gio, libsecret) break after Qt's, which define `signals` as a
# keyword: a source that includes them includes them before Qt and is compiled
# without the precompiled header, and on its own in a unity build (QV_UNITY),
# where the sources before it in its batch have included Qt. So is a source
# that defines a macro, or includes Xlib's headers (which define None, Status,
# Bool and more): in a batch the macros would reach the sources after it, and
# a definition come too late for a header that an earlier source included.
# And so is a library's main(): a program that links the library takes the
# object with the symbols it needs, and a batch would bring that main along.
# The sources are read when CMake configures; after adding such an include or
# definition to an existing file, configure again.
function(quorvanta_no_pch_before_glib target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    if(NOT EXISTS ${source})
      continue()
    endif()
    file(STRINGS ${source} glib REGEX "^[ \t]*#[ \t]*include[ \t]*<(gio|glib|gobject|libsecret)[/.-]")
    if(glib)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    file(STRINGS ${source} alone REGEX "^[ \t]*#[ \t]*(define[ \t]|include[ \t]*<X11/)|^int main\\(")
    if(alone)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Every target that links the test kit, directly or through another library
# that does, reuses the test kit's precompiled header (which brings the
# GoogleTest printers of tests/testkit/Printers.h). Called once all targets exist.
function(quorvanta_reuse_test_pch)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT TARGET QuorvantaTestKit)
    return()
  endif()
  set(targets)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND targets ${here})
    list(APPEND dirs ${subdirs})
  endwhile()
  quorvanta_no_pch_before_glib(QuorvantaTestKit)
  set(users QuorvantaTestKit)
  set(found TRUE)
  while(found)
    set(found FALSE)
    foreach(target ${targets})
      if(target IN_LIST users)
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link ${links})
        if(link IN_LIST users)
          list(APPEND users ${target})
          target_precompile_headers(${target} REUSE_FROM QuorvantaTestKit)
          quorvanta_no_pch_before_glib(${target})
          set(found TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
