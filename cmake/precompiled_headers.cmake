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

# tavelo_precompile(<target> BASE|CORE|WIDGETS [TESTS])
function(tavelo_precompile target level)
  if(NOT TAVELO_PRECOMPILED_HEADERS)
    return()
  endif()
  set(headers ${TAVELO_PCH_${level}})
  if("TESTS" IN_LIST ARGN)
    list(APPEND headers <gtest/gtest.h> <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
