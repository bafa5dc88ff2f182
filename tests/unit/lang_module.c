/* A per-language resource module for the language tests: something the loader can open. */
__attribute__((visibility("default"))) const char vettlersLanguage[] = "FRA";
