/*
 * Copies the hot key, callback and recording flag into the embedded view on updateView(), and
 * writes the view's own recording changes back through the binding.
 */
#include "HotKeyRecorder.h"

#include <QHBoxLayout>

namespace quillo {

HotKeyRecorder::HotKeyRecorder(QWidget* parent)
    : QWidget(parent), m_view(new HotKeyRecorderView(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HotKeyRecorder::updateView()
{
    m_view->setHotKey(hotKey);
    m_view->onRecord = onRecord;
    m_view->onRecordingChange = [this](bool recording) {
        if (isRecording.set)
            isRecording.set(recording);
    };
    // Without a getter the view keeps its own recording state.
    if (isRecording.get)
        m_view->setRecording(isRecording.get());
}

} // namespace quillo
