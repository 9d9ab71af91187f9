#pragma once

#include "capture/TextRecognizing.h"

#include <memory>

namespace scryline {

// Tesseract 5 (LSTM, English) recognising from memory only. Each pool thread keeps
// one engine of its own, created on first use (or by warmUp()) and kept as long as
// the recogniser lives; engines are never shared between threads.
std::shared_ptr<TextRecognizing> makeTesseractRecognizer();

} // namespace scryline
