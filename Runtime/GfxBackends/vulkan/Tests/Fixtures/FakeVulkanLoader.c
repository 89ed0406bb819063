/* A stand-in "libvulkan.so.1" that has every bootstrap function but vkEnumeratePhysicalDevices:
 * the loader's bootstrap must refuse it. Nothing here is ever called. */
void* vkGetInstanceProcAddr(void* instance, const char* name) { (void)instance; (void)name; return 0; }
int vkCreateInstance(const void* info, const void* allocator, void** instance) { (void)info; (void)allocator; (void)instance; return -3; }
void vkDestroyInstance(void* instance, const void* allocator) { (void)instance; (void)allocator; }
int vkEnumerateInstanceExtensionProperties(const char* layer, unsigned* count, void* properties) { (void)layer; (void)properties; *count = 0; return 0; }
int vkEnumerateInstanceLayerProperties(unsigned* count, void* properties) { (void)properties; *count = 0; return 0; }
void vkGetPhysicalDeviceProperties(void* device, void* properties) { (void)device; (void)properties; }
