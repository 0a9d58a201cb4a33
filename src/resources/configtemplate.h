#pragma once

namespace resources {

// The template machine database, a complete SQLite file made at build time.
extern const int configTemplateSize;
extern const char configTemplateData[];

} // namespace resources
