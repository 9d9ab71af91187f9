#pragma once

#include "capture/TextRecognizing.h"

#include <chrono>
#include <memory>

namespace scryline {

// Engines that one recogniser keeps at most. Each engine, with the working memory
// of the thread that reads with it, holds 20 to 35 MB while a screen is read, and a
// run must stay near 150 MB in all: two read a dense screen in about two thirds of
// the time one takes.
inline constexpr int maximumRecognitionEngines = 2;
// How long engines stay warm without use before they are let go; a warm-up makes
// them again.
inline constexpr std::chrono::minutes recognitionEngineIdleTime{3};

// Tesseract 5 (LSTM, English) recognising from memory only. The recognition threads
// borrow its engines, one at a time each, from a set of at most
// maximumRecognitionEngines, made on first use (or by warmUp()) and let go after
// recognitionEngineIdleTime without use. `engines` other than the default serve
// measurements.
std::shared_ptr<TextRecognizing> makeTesseractRecognizer(int engines = maximumRecognitionEngines);

// The process's recogniser: every extractor shares its engines.
std::shared_ptr<TextRecognizing> tesseractRecognizer();

} // namespace scryline
