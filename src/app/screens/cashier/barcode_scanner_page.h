#pragma once

// The camera page of the member-card scan: the camera picture on black with a 260 x 260 frame in
// the middle, "Flash" and "Ganti Kamera" in the title bar. Closes with the first code it reads (a
// QString); closed by the back arrow it answers nothing. Without a camera it says so.

#include "services/devices/camera_source.h"
#include "widgets/page_stack.h"

#include <QImage>

#include <functional>
#include <memory>

class BarcodeDecoder;
class QLabel;
class QToolButton;

class BarcodeScannerPage : public Page {
    Q_OBJECT
public:
    // Without a source the page opens the machine's cameras (or the factory's source, see below).
    explicit BarcodeScannerPage(std::unique_ptr<CameraSource> source = nullptr, QWidget* parent = nullptr);
    ~BarcodeScannerPage() override;

    // Where pages made without a source get theirs (tests hand out fake cameras); empty restores
    // the machine's cameras.
    using SourceFactory = std::function<std::unique_ptr<CameraSource>()>;
    static void setSourceFactory(SourceFactory factory);

    // Read by tests and the screenshots.
    QString message() const;
    bool hasAnswered() const { return _answered; }
    CameraSource* source() const { return _source.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _onFrame(const QImage& frame);
    void _onDecoded(const QString& text);
    void _showMessage(const QString& text);
    void _renderActions();

    std::unique_ptr<CameraSource> _source;
    BarcodeDecoder* _decoder = nullptr;
    QToolButton* _flash = nullptr;
    QToolButton* _switch = nullptr;
    QLabel* _caption = nullptr;
    QLabel* _message = nullptr;
    class Viewfinder* _viewfinder = nullptr;
    bool _answered = false;
};
