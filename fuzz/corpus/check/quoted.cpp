// a source
int main() { Show("translateTitle"); Show("translateKnown");
	Label(  "translateMenu" , "other", "translateMenu");
  "translateOpen
}
