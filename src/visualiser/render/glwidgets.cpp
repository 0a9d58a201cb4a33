/*
 * Defines both widgets' destructors out of line, in one translation unit.
 */
#include "glwidgets.h"

GLWidget::~GLWidget() = default;

OpenGLWidget::~OpenGLWidget() = default;
