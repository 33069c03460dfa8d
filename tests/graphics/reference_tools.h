#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <cstddef>
#include <span>

namespace graphics_test {

std::span<const std::byte> AsBytes(const QByteArray& bytes);

// A deterministic colourful picture (QImage::Format_RGB888) with smooth gradients, hard colour
// edges and noise, so that chroma subsampling, upsampling and the IDCT all leave traces.
QImage TestPicture(int width, int height);

// Encodes an RGB888 picture with cjpeg and the given switches ("-progressive", "-sample 2x2"...).
QByteArray EncodeWithCjpeg(const QImage& picture, const QStringList& switches);

// Decodes with djpeg and the given switches into RGB888; djpeg is told to write RGB pixels.
QImage DecodeWithDjpeg(const QByteArray& jpeg, const QStringList& switches);

} // namespace graphics_test
