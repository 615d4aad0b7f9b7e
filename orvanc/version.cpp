// The compiler library; its parts follow.
