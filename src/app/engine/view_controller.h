#pragma once

// The Qt side of the engine interface. One QApplication per process, made by the first view
// controller; each view controller starts the application's root component and draws its frames.

#include "tv_engine.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>
#include <vector>

class DataFolderGuard;
class QWidget;

struct TvEngine {
    TvViewController* controller;
};

struct TvView {
    TvViewController* controller;
};

// Asking for a plug-in's registrar records its name; the application serves the feature itself.
struct TvPluginRegistrar {
    QString pluginName;
};

struct TvViewController final : QObject {
    // The root is started at once; it arrives when the application's start-up has run.
    explicit TvViewController(QSize size);
    ~TvViewController() override;

    QWidget* root() const { return _root; }
    // The root's own minimum, before a view smaller than that bounded it.
    QSize rootMinimumSize() const { return _rootMinimum; }
    QSize size() const { return _size; }
    void* nativeWindow() const { return _nativeWindow; }
    TvPluginRegistrar* registrarFor(const QString& pluginName);
    QStringList pluginNames() const;

    // Keeps the data folder for as long as the view lives, and brings the view forward when a second
    // start of the folder asks.
    void holdDataFolder(std::shared_ptr<DataFolderGuard> guard);
    // Takes the started root component into the view.
    void adoptRoot(QWidget* root);
    void setNextFrameCallback(TvFrameCallback callback, void* userData);
    // Draws a frame on the next turn of the loop (or once the root exists) and then runs the callback.
    void forceRedraw();

    TvEngine engine{this};
    TvView view{this};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _drawFrame();
    void _runFrameCallback();

    QSize _size;
    std::shared_ptr<DataFolderGuard> _dataFolder;
    QPointer<QWidget> _root;
    QSize _rootMinimum;
    void* _nativeWindow = nullptr;
    std::vector<std::unique_ptr<TvPluginRegistrar>> _registrars;
    TvFrameCallback _frameCallback = nullptr;
    void* _frameUserData = nullptr;
    bool _frameWanted = false;
    bool _frameScheduled = false;
};
