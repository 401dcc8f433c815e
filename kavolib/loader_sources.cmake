# The topology loader and the built-in demo SAN.
