# Precompiled headers: the Qt, QCoro, JSON and GoogleTest headers that nearly every file includes
# are parsed once per target instead of once per file, which roughly halves a clean build.

set(TAVELO_PCH_BASE
  <algorithm> <functional> <memory> <optional> <stdexcept> <string> <vector>
  <QByteArray> <QDateTime> <QObject> <QPointer> <QString> <QStringList> <QTimer>
  <nlohmann/json.hpp>)
set(TAVELO_PCH_CORE ${TAVELO_PCH_BASE} <QCoro/QCoroTask>)
set(TAVELO_PCH_WIDGETS ${TAVELO_PCH_CORE}
  <QApplication> <QFrame> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton>
  <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)

option(TAVELO_PRECOMPILED_HEADERS "Precompile the common headers per target" ON)

# tavelo_precompile(<target> BASE|CORE|WIDGETS [TESTS] [GROUP <name>])
# Targets of one GROUP share the header the first of them builds (12 to 17 s each under the
# sanitizers): they must compile with the same flags and Qt modules (GCC checks and falls back to
# the plain headers, with a -Winvalid-pch warning, when they do not).
function(tavelo_precompile target level)
  if(NOT TAVELO_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(ARG "TESTS" "GROUP" "" ${ARGN})
  if(ARG_GROUP)
    get_property(owner GLOBAL PROPERTY TAVELO_PCH_GROUP_${ARG_GROUP})
    if(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
      return()
    endif()
    set_property(GLOBAL PROPERTY TAVELO_PCH_GROUP_${ARG_GROUP} ${target})
  endif()
  set(headers ${TAVELO_PCH_${level}})
  if(ARG_TESTS)
    list(APPEND headers <gtest/gtest.h> <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
