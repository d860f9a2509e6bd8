// Replaced as the area's first real source lands.
