// The text report of one model: its size, each geometry part with its
// bursts, and every material with its submaterials.
#pragma once

class DGeode;

// Writes the report of model (null: "No model loaded.") to path; false when
// the file can't be opened. With texCoords, up to nine texture coordinates
// of each part are listed.
bool WriteModelReport(const char *path, DGeode *model, bool texCoords);
