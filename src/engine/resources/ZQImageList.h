#pragma once
#include <vector>

class ZQFile;
class ZQRawImage;

// Results of ReadImstFile.
enum ZQImstResult : int {
    ZQImst_Failed = 0,        // no file, or a damaged image list
    ZQImst_Ok = 1,
    ZQImst_NotImageList = 2,  // wrong magic, version above 2, or no images
};

// Reads a multi-image list ("IMST", versions 0 to 2) into out. 8-bit images
// get a 256-entry palette (entries the file leaves out take the image's fill
// colour) and the load flags; 15- and 16-bit images are kept as stored.
// Counts, name lengths and sizes are checked against the bytes that remain;
// on any failure out is left empty.
ZQImstResult ReadImstFile(ZQFile* file, std::vector<ZQRawImage>* out, int flags);
